// Style bits of windows and controls, as dialog templates carry them.
#pragma once

#include <cstdint>

namespace platform::user {

// Flags for one 32-bit style word: the WS_ bits fill the upper half and mean the same for every
// window, while the lower half is read by the kind of window, so 0x01 is DS_ABSALIGN,
// BS_DEFPUSHBUTTON, SS_CENTER or LBS_NOTIFY.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
// Both bits of WS_BORDER and WS_DLGFRAME together, so a caption test must compare the masked value
// with WS_CAPTION; a nonzero result alone also matches a plain border.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;

inline constexpr std::uint32_t DS_ABSALIGN = 0x01;
inline constexpr std::uint32_t DS_SETFONT = 0x40;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80;

inline constexpr std::uint32_t BS_PUSHBUTTON = 0x00;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x01;
// Button types are numbers, not flags: mask the style with this and compare for equality.
inline constexpr std::uint32_t BS_TYPEMASK = 0x0F;

inline constexpr std::uint32_t SS_LEFT = 0x00;
inline constexpr std::uint32_t SS_CENTER = 0x01;
inline constexpr std::uint32_t SS_RIGHT = 0x02;
inline constexpr std::uint32_t SS_ICON = 0x03;
inline constexpr std::uint32_t SS_BLACKRECT = 0x04;
inline constexpr std::uint32_t SS_GRAYRECT = 0x05;
inline constexpr std::uint32_t SS_WHITERECT = 0x06;
inline constexpr std::uint32_t SS_BLACKFRAME = 0x07;
inline constexpr std::uint32_t SS_GRAYFRAME = 0x08;
inline constexpr std::uint32_t SS_WHITEFRAME = 0x09;
inline constexpr std::uint32_t SS_SIMPLE = 0x0B;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x0C;
// Static types count upwards in the low four bits, so they cannot be combined or tested singly:
// SS_ICON (3) has the bits of SS_CENTER and SS_RIGHT. SS_NOPREFIX lies outside the mask and can
// join any type.
inline constexpr std::uint32_t SS_TYPEMASK = 0x0F;
inline constexpr std::uint32_t SS_NOPREFIX = 0x80;

inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_READONLY = 0x0800;

inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_SORT = 0x0002;
inline constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr std::uint32_t LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr std::uint32_t LBS_HASSTRINGS = 0x0040;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;

}  // namespace platform::user
