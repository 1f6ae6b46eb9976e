#pragma once

#include <QRgb>

// The look of Tideloom, defined once. Views refer to these by name (through the QML `Theme`
// singleton) and never write a colour of their own.
namespace tideloom::ui::tokens {

// Named colours.
inline constexpr QRgb bgPage = 0xfffaf8f5;
inline constexpr QRgb bgSidebar = 0xff20242b;
inline constexpr QRgb bgSidebarActive = 0xff2c333d;
inline constexpr QRgb sidebarText = 0xffcaced4;
inline constexpr QRgb sidebarTextMuted = 0xff81868f;
inline constexpr QRgb cardBg = 0xffffffff;
inline constexpr QRgb cardBorder = 0xffe3e1dd;
inline constexpr QRgb borderHair = 0xffe7e4e0;
inline constexpr QRgb ink = 0xff23272c;
inline constexpr QRgb inkMuted = 0xff656970;
inline constexpr QRgb inkFaint = 0xff8c8f95;
inline constexpr QRgb accent = 0xff10819e;
inline constexpr QRgb slack = 0xff674689;
inline constexpr QRgb slackBg = 0xffeee8f6;
inline constexpr QRgb outlook = 0xff005c78;
inline constexpr QRgb outlookBg = 0xffdfeef4;
inline constexpr QRgb jira = 0xff2d5289;
inline constexpr QRgb jiraBg = 0xffe4ecf8;
inline constexpr QRgb overdue = 0xff8d3c18;
inline constexpr QRgb overdueBg = 0xfffeeae2;
inline constexpr QRgb today = 0xff755914;
inline constexpr QRgb todayBg = 0xfffaf1dc;
inline constexpr QRgb week = 0xff235430;
inline constexpr QRgb weekBg = 0xffe6f3e8;
inline constexpr QRgb someday = 0xff787a7f;
inline constexpr QRgb somedayBg = 0xffeceff3;

// Fixed colours used by one or two places each.
inline constexpr QRgb brandName = 0xfff0f2f4;
inline constexpr QRgb navItemActiveText = 0xffeceff3;
inline constexpr QRgb disconnectBg = 0xffeceff3;
inline constexpr QRgb sidebarUserName = 0xffd5d8db;
inline constexpr QRgb switchTrackOff = 0xffd5d8db;
inline constexpr QRgb sidebarSourceName = 0xffc1c4c9;
inline constexpr QRgb avatar = 0xff4c6585;
inline constexpr QRgb sidebarDivider = 0xff363b43;
inline constexpr QRgb settingsHeading = 0xff2a2e34;
inline constexpr QRgb disconnectText = 0xff3f4349;
inline constexpr QRgb radioBorder = 0xffaaaeb4;
inline constexpr QRgb messageText = 0xff373b41;
inline constexpr QRgb panelBg = 0xfffcfcfa;
inline constexpr QRgb mapBoardBg = 0xfffcfcfa;
inline constexpr QRgb scrim = qRgba(0x11, 0x16, 0x1f, 46);       // alpha 0.18
inline constexpr QRgb panelShadow = qRgba(0x11, 0x16, 0x1f, 36); // alpha 0.14
inline constexpr QRgb toggleTrack = 0xffedebe7;
inline constexpr QRgb toggleShadow = qRgba(0x11, 0x16, 0x1f, 20); // alpha 0.08
inline constexpr QRgb hubBorder = 0xffa4b9d8;
inline constexpr QRgb hubRing = 0xffe4ecf8;
inline constexpr QRgb mapCardShadow = qRgba(0x11, 0x16, 0x1f, 13); // alpha 0.05

// Hover and disabled states.
inline constexpr QRgb cardHoverBorder = 0xff9bc6d5;
inline constexpr QRgb cardHoverShadow = qRgba(0x11, 0x16, 0x1f, 0x14);
inline constexpr QRgb navItemHover = 0xff282e37;
inline constexpr double chipDisabledOpacity = 0.45;
inline constexpr double btnDisabledOpacity = 0.4;
// Hover transitions: 0.12 s on the "ease" curve (cubic Bézier 0.25, 0.1, 0.25, 1).
inline constexpr int hoverDurationMs = 120;

// Font stacks, first choice first. Lower-case entries with a hyphen are generic families.
inline constexpr const char *fontUiStack[] = {"-apple-system", "BlinkMacSystemFont", "Segoe UI",
                                              "Ubuntu",        "system-ui",          "sans-serif"};
inline constexpr const char *fontMonoStack[] = {"ui-monospace", "SF Mono", "Cascadia Mono",
                                                "Consolas", "monospace"};

} // namespace tideloom::ui::tokens
