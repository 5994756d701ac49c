#pragma once

// The table of every scalar key of settings.ini, in the order the command line
// lists them. Each entry is one of
//   I(Name, default)  integer
//   B(Name, default)  logical, stored "1"/"0"
//   T(Name, default)  text; the default is an expression giving a QString
//   C(Name, default)  colour value (low bytes blue, green, red from high to low)
//   S(Name)           secret text, stored protected (see store/secret.h)
// The table is expanded into the getters and setters of TSettings, the key
// enumeration and the runtime table, so a key is added in one place only.

// Window position and size, -1 meaning "keep the designed value".
#define VANTOR_SETTINGS_GEOMETRY(I, Window) \
    I(Window##Left, -1) I(Window##Top, -1) I(Window##Width, -1) I(Window##Height, -1)

// One font group: seven keys formed from the group prefix.
#define VANTOR_SETTINGS_FONT(I, B, T, C, Group, colour, bold, underline) \
    T(Group##FontName, QStringLiteral("Tahoma")) \
    I(Group##FontSize, 8) \
    C(Group##FontColour, colour) \
    B(Group##FontBold, bold) \
    B(Group##FontItalic, false) \
    B(Group##FontUnderline, underline) \
    B(Group##FontStrikeout, false)

// The eight message-state font groups, in the order of the message state
// fonts, then the four groups of the message view. F is called as
// F(I, B, T, C, Group, colour, bold, underline).
#define VANTOR_SETTINGS_STATE_FONTS(F, I, B, T, C) \
    F(I, B, T, C, DownloadedUnread, 16711680, true, false) \
    F(I, B, T, C, DownloadedRead, 16711680, false, false) \
    F(I, B, T, C, NotDownloadedUnread, 8421504, true, false) \
    F(I, B, T, C, NotDownloadedRead, 8421504, false, false) \
    F(I, B, T, C, WatchedUnread, 255, true, false) \
    F(I, B, T, C, WatchedRead, 255, false, false) \
    F(I, B, T, C, IgnoredUnread, 12632256, true, false) \
    F(I, B, T, C, IgnoredRead, 12632256, false, false)

#define VANTOR_SETTINGS_VIEW_FONTS(F, I, B, T, C) \
    F(I, B, T, C, Body, 0, false, false) \
    F(I, B, T, C, Headers, 32768, false, false) \
    F(I, B, T, C, Hyperlink, 16711680, false, true) \
    F(I, B, T, C, Signature, 8421504, false, false)

#define VANTOR_SETTINGS_KEYS(I, B, T, C, S) \
    VANTOR_SETTINGS_GEOMETRY(I, MainForm) \
    VANTOR_SETTINGS_GEOMETRY(I, ViewMessage) \
    VANTOR_SETTINGS_GEOMETRY(I, EditMessage) \
    VANTOR_SETTINGS_GEOMETRY(I, Help) \
    VANTOR_SETTINGS_GEOMETRY(I, SubscribeForm) \
    I(MessageTreeHeight, -1) \
    I(MessageTreeSubjectWidth, -1) \
    I(MessageTreeFromWidth, -1) \
    I(MessageTreeSentWidth, -1) \
    I(MessageTreeLinesWidth, -1) \
    I(MessageTreeSortColumn, -1) \
    I(MessageTreeSortDirection, -1) \
    I(LocalMessageTreeSubjectWidth, -1) \
    I(LocalMessageTreeNewsgroupWidth, -1) \
    I(LocalMessageTreeDateWidth, -1) \
    I(LocalMessageTreeSortColumn, -1) \
    I(LocalMessageTreeSortDirection, -1) \
    I(AttachmentsHeight, -1) \
    I(AttachmentsItem1Width, -1) \
    I(AttachmentsItem2Width, -1) \
    I(PreviewPosition, 0) \
    B(PreviewVisible, true) \
    VANTOR_SETTINGS_STATE_FONTS(VANTOR_SETTINGS_FONT, I, B, T, C) \
    VANTOR_SETTINGS_VIEW_FONTS(VANTOR_SETTINGS_FONT, I, B, T, C) \
    C(BackgroundColour, 16777215) \
    B(AutoHeaders, false) \
    I(AutoHeadersDelay, 10) \
    B(DownloadOnStartup, false) \
    I(DownloadHeaderCount, 2500) \
    B(DoubleClickHeaders, false) \
    B(MarkReadOnDownload, true) \
    I(BodyDownload, 0) \
    B(PurgeHeaders, false) \
    B(ViewHTML, true) \
    B(HighlightThread, true) \
    B(HighlightSubThread, false) \
    I(DisplayEncoding, -1) \
    B(MTAutoSync, true) \
    B(MTWatched, true) \
    B(TopPost, false) \
    B(CheckQuoting, true) \
    I(DefaultEncoding, -1) \
    I(AttachmentType, 1) \
    B(SplitAttachments, false) \
    I(SplitSize, 1000) \
    B(ZeroPartAttachment, false) \
    B(LiveSpell, true) \
    B(EnableQuickReply, false) \
    T(SMTP, QString()) \
    B(SMTPLogin, false) \
    T(SMTPUsername, QString()) \
    S(SMTPPassword) \
    T(AttachmentDirectory, ::vantor::DownloadDir()) \
    B(SingleAttachmentDirectory, false) \
    B(ShowTrayIcon, false) \
    B(MinimizeToTray, false) \
    B(ShowPopup, true) \
    B(PopupWhenMinimized, true) \
    B(SuppressErrorLog, false) \
    B(ConfirmExit, true) \
    B(ConfirmTrash, true) \
    B(CheckDefault, true) \
    T(UpdateServer, QStringLiteral(VANTOR_UPDATE_URL)) \
    I(Theme, 3) \
    B(ShowTip, true) \
    I(CurrentTip, 1) \
    B(FirstRun, true)
