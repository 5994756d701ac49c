#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value all
// ones, final inversion), the checksum yEnc carries in its keyword lines.
// Crc32Update continues a running value: start from 0 (the CRC of nothing)
// and feed the data in as many pieces as convenient.
std::uint32_t Crc32Update(std::uint32_t crc, const void *data, std::size_t length);
inline std::uint32_t Crc32(const void *data, std::size_t length) { return Crc32Update(0, data, length); }

} // namespace vantor
