#!/bin/sh
# Test peers on loopback for the integration tests:
#   scripts/test-peers.sh start|stop|status
# News server (INN2): 127.0.0.1:1119 plain reader (MODE READER), 1120 reader
# that requires AUTHINFO USER/PASS, 1563 implicit TLS with a self-signed
# certificate made here. What the tests need to find the peers is written to
# $VANTOR_PEERS_DIR/peers.env (default /var/lib/vantor-test). Idempotent: a
# start with everything running only checks it. Needs root (installs config
# under /etc/news); the packages come from scripts/setup.sh --peers.
set -eu

state=${VANTOR_PEERS_DIR:-/var/lib/vantor-test}
news_conf=/etc/news
news_bin=/usr/lib/news/bin
nntp_port=1119
auth_port=1120
tls_port=1563
test_user=vantortest
# A throw-away secret of a server that listens on loopback only.
test_password=vantor-peer-secret
groups="vantor.test.headers vantor.test.articles vantor.test.groups vantor.test.misc vantor.test.empty alt.binaries.vantor.test vantor.test.filters vantor.test.threads vantor.test.search vantor.test.content"

log() { echo "test-peers: $*" >&2; }

as_news() { su news -s /bin/sh -c "$1" </dev/null; }

listening() { ss -ltnH "sport = :$1" 2>/dev/null | grep -q LISTEN; }

wait_port() {
  i=0
  while ! listening "$1"; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then log "port $1 did not open"; return 1; fi
    sleep 0.1
  done
}

set_conf() { # file key value
  if grep -q "^$2:" "$1"; then
    sed -i "s|^$2:.*|$2: $3|" "$1"
  else
    echo "$2: $3" >>"$1"
  fi
}

# inn2's first install fails when the host name has no domain, and a one-line
# inn.conf written before the install then hides the package's own file.
repair_inn_install() {
  if ! command -v ctlinnd >/dev/null 2>&1 && [ ! -x "$news_bin/ctlinnd" ]; then
    log "inn2 is not installed (run scripts/setup.sh --peers)"; exit 1
  fi
  if ! grep -q '^pathnews:' "$news_conf/inn.conf" 2>/dev/null && [ -f "$news_conf/inn.conf.dpkg-dist" ]; then
    cp "$news_conf/inn.conf.dpkg-dist" "$news_conf/inn.conf"
  fi
  set_conf "$news_conf/inn.conf" domain test.invalid
  if ! dpkg-query -W -f='${Status}' inn2 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive dpkg --configure -a --force-confold >/dev/null 2>&1 || true
  fi
}

configure_inn() {
  conf=$news_conf/inn.conf
  set_conf "$conf" port $nntp_port
  set_conf "$conf" bindaddress 127.0.0.1
  set_conf "$conf" bindaddress6 none
  set_conf "$conf" artcutoff 0
  # Test machines are busy building: never refuse readers for the load.
  set_conf "$conf" nnrpdloadlimit 0
  set_conf "$conf" doinnwatch false
  set_conf "$conf" tlscertfile "$state/server-cert.pem"
  set_conf "$conf" tlskeyfile "$state/server-key.pem"

  cat >"$news_conf/readers.conf" <<'EOF'
# Written by scripts/test-peers.sh: loopback readers read and post freely.
auth "localhost" {
    hosts: "localhost, 127.0.0.1, ::1, stdin"
    default: "<localhost>"
}
access "localhost" {
    users: "<localhost>"
    newsgroups: "*"
    access: RPAN
}
EOF
  cat >"$news_conf/readers-auth.conf" <<EOF
# Written by scripts/test-peers.sh: every reader must log in.
auth "users" {
    hosts: "*"
    auth: "ckpasswd -f $news_conf/vantor-test.passwd"
}
access "users" {
    users: "$test_user"
    newsgroups: "*"
    access: RPAN
}
EOF
  if [ ! -f "$news_conf/vantor-test.passwd" ]; then
    umask 027
    echo "$test_user:$(openssl passwd -6 "$test_password")" >"$news_conf/vantor-test.passwd"
    umask 022
  fi
  chown root:news "$news_conf/vantor-test.passwd"
  chmod 640 "$news_conf/vantor-test.passwd"
}

make_certificate() {
  mkdir -p "$state"
  chmod 755 "$state"
  if [ ! -s "$state/server-cert.pem" ] || [ ! -s "$state/server-key.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost \
      -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
      -keyout "$state/server-key.pem" -out "$state/server-cert.pem" >/dev/null 2>&1
  fi
  chown root:news "$state/server-key.pem"
  chmod 640 "$state/server-key.pem"
  chmod 644 "$state/server-cert.pem"
}

write_env() {
  cat >"$state/peers.env" <<EOF
VANTOR_NNTP_HOST=127.0.0.1
VANTOR_NNTP_TLS_HOST=localhost
VANTOR_NNTP_PORT=$nntp_port
VANTOR_NNTP_AUTH_PORT=$auth_port
VANTOR_NNTP_TLS_PORT=$tls_port
VANTOR_NNTP_USER=$test_user
VANTOR_NNTP_PASSWORD=$test_password
VANTOR_NNTP_CA_FILE=$state/server-cert.pem
EOF
  chmod 644 "$state/peers.env"
}

start_innd() {
  if listening $nntp_port && [ -f /run/news/innd.pid ] && kill -0 "$(cat /run/news/innd.pid)" 2>/dev/null; then
    return 0
  fi
  mkdir -p /run/news /var/log/news
  chown news:news /run/news /var/log/news
  rm -f /run/news/innd.pid /run/news/LOCK.innwatch
  as_news "$news_bin/rc.news >>/var/log/news/vantor-rc.log 2>&1"
  wait_port $nntp_port
  # innd answers ctlinnd once its control channel is up.
  i=0
  until as_news "$news_bin/ctlinnd -t 2 mode" >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 50 ] && { log "innd does not answer ctlinnd"; return 1; }
    sleep 0.1
  done
}

start_nnrpd() { # port pidfile args...
  port=$1; pidfile=$2; shift 2
  if listening "$port"; then return 0; fi
  as_news "exec $news_bin/nnrpd -D -f -b 127.0.0.1 -p $port $* </dev/null >>/var/log/news/vantor-nnrpd-$port.log 2>&1 &
echo \$! >$pidfile"
  wait_port "$port"
}

create_groups() {
  for g in $groups; do
    if ! grep -q "^$g " /var/lib/news/active 2>/dev/null; then
      as_news "$news_bin/ctlinnd -s newgroup $g y vantor-test" || { log "cannot create $g"; return 1; }
    fi
  done
}

# Mail peer for the e-mail copies (Debian python3-aiosmtpd, run by the
# system's /usr/bin/python3): 1025 offers STARTTLS with the certificate above
# and demands AUTH LOGIN/PLAIN (only after STARTTLS); 1026 is plain SMTP with
# neither TLS nor login. Every mail received is one file in $state/mail,
# written as "X-Peer-*" lines (envelope sender, recipients, login, TLS)
# followed by the message as received.
smtp_port=1025
smtp_plain_port=1026
smtp_user=vantormail
# A throw-away secret of a server that listens on loopback only.
smtp_password=vantor-mail-secret

write_smtp_server() {
  cat >"$state/smtp-peer.py" <<'EOF'
import os, ssl, sys, threading, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

maildir, cert, key, user, password = sys.argv[1:6]
port, plain_port = int(sys.argv[6]), int(sys.argv[7])
counter = [0]
lock = threading.Lock()

class Store:
    async def handle_DATA(self, server, session, envelope):
        with lock:
            counter[0] += 1
            n = counter[0]
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else ""
        head = "X-Peer-Mail-From: %s\r\nX-Peer-Rcpt-To: %s\r\nX-Peer-Login: %s\r\nX-Peer-TLS: %d\r\n" % (
            envelope.mail_from, "\t".join(envelope.rcpt_tos), login, 1 if session.ssl else 0)
        name = os.path.join(maildir, "%d-%d-%d.eml" % (time.time_ns(), os.getpid(), n))
        with open(name + ".tmp", "wb") as f:
            f.write(head.encode() + envelope.original_content)
        os.rename(name + ".tmp", name)
        return "250 Message accepted for delivery"

def check(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
          and auth_data.password == password.encode())
    # handled=False lets the server answer a failed login itself (535).
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
secure = Controller(Store(), hostname="127.0.0.1", port=port, server_hostname="localhost",
                    tls_context=context, require_starttls=True, auth_required=True,
                    auth_require_tls=True, authenticator=check, data_size_limit=128 * 1024 * 1024)
plain = Controller(Store(), hostname="127.0.0.1", port=plain_port, server_hostname="localhost",
                   data_size_limit=128 * 1024 * 1024)
secure.start()
plain.start()
print("smtp peer ready", flush=True)
threading.Event().wait()
EOF
}

# The posting tests: INN 2.7 withdraws by default only articles protected by
# Cancel-Lock, which ours are not ("auth" withdraws those and still guards
# protected ones); a yEnc part of the default split size (1000 KB of data)
# is larger than INN's default article limit of 1,000,000 bytes.
configure_posting() {
  set_conf "$news_conf/inn.conf" docancels auth
  set_conf "$news_conf/inn.conf" maxartsize 4000000
  set_conf "$news_conf/inn.conf" localmaxartsize 4000000
}

start_smtp() {
  mkdir -p "$state/mail"
  chown news:news "$state/mail"
  chmod 755 "$state/mail"
  if ! listening $smtp_port || ! listening $smtp_plain_port; then
    if [ ! -x /usr/bin/python3 ] || ! /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null; then
      log "python3-aiosmtpd is not installed (run scripts/setup.sh --peers)"; return 1
    fi
    kill_pidfile "$state/smtp.pid"
    write_smtp_server
    as_news "umask 022; exec /usr/bin/python3 $state/smtp-peer.py $state/mail $state/server-cert.pem \
$state/server-key.pem $smtp_user $smtp_password $smtp_port $smtp_plain_port \
</dev/null >>/var/log/news/vantor-smtp.log 2>&1 &
echo \$! >$state/smtp.pid"
    wait_port $smtp_port
    wait_port $smtp_plain_port
  fi
  sed -i '/^VANTOR_SMTP_/d' "$state/peers.env"
  cat >>"$state/peers.env" <<EOF
VANTOR_SMTP_HOST=localhost
VANTOR_SMTP_PORT=$smtp_port
VANTOR_SMTP_PLAIN_PORT=$smtp_plain_port
VANTOR_SMTP_USER=$smtp_user
VANTOR_SMTP_PASSWORD=$smtp_password
VANTOR_SMTP_CA_FILE=$state/server-cert.pem
VANTOR_SMTP_MAILDIR=$state/mail
EOF
}

stop_smtp() { kill_pidfile "$state/smtp.pid"; }

status_smtp() {
  smtp_rc=0
  for p in $smtp_port $smtp_plain_port; do
    if listening $p; then echo "smtp 127.0.0.1:$p listening"; else echo "smtp 127.0.0.1:$p down"; smtp_rc=1; fi
  done
  return $smtp_rc
}

config_stamp() {
  cat "$news_conf/inn.conf" "$news_conf/readers.conf" "$news_conf/readers-auth.conf" 2>/dev/null | md5sum
}

do_start() {
  mkdir -p "$state"
  repair_inn_install
  make_certificate
  before=$(config_stamp)
  configure_inn
  configure_posting
  # The daemons read their configuration when they start.
  if [ "$before" != "$(config_stamp)" ] && listening $nntp_port; then
    stop_news
  fi
  write_env
  start_innd
  chown news:news "$state" 2>/dev/null || true
  start_nnrpd $auth_port "$state/nnrpd-auth.pid" -c "$news_conf/readers-auth.conf"
  start_nnrpd $tls_port "$state/nnrpd-tls.pid" -S -c "$news_conf/readers.conf"
  create_groups
  start_smtp
  do_status
}

kill_pidfile() {
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  rm -f "$1"
}

do_stop() {
  stop_smtp
  stop_news
}

stop_news() {
  kill_pidfile "$state/nnrpd-auth.pid"
  kill_pidfile "$state/nnrpd-tls.pid"
  if [ -f /run/news/innd.pid ]; then
    as_news "$news_bin/ctlinnd -t 5 throttle vantor-stop" >/dev/null 2>&1 || true
    as_news "$news_bin/ctlinnd -t 5 shutdown vantor-stop" >/dev/null 2>&1 || true
    pid=$(cat /run/news/innd.pid 2>/dev/null || echo "")
    i=0
    while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  fi
  if [ -f /run/news/innwatch.pid ]; then kill "$(cat /run/news/innwatch.pid)" 2>/dev/null || true; fi
  rm -f /run/news/innd.pid /run/news/LOCK.innwatch /run/news/innwatch.pid
  for p in $nntp_port $auth_port $tls_port; do
    i=0
    while listening $p && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  done
}

do_status() {
  rc=0
  for p in $nntp_port $auth_port $tls_port; do
    if listening $p; then echo "nntp 127.0.0.1:$p listening"; else echo "nntp 127.0.0.1:$p down"; rc=1; fi
  done
  status_smtp || rc=1
  return $rc
}

case "${1:-}" in
  start) do_start ;;
  stop) do_stop ;;
  status) do_status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
