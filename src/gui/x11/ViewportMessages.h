#pragma once
// The window messages a viewport window takes besides those the queue makes of its life (size,
// paint): what the program, the input method, the pop-up menus and the capture hook send it. X input
// never takes this form: it reaches the viewport as the toolkit's events (XInputDelivery).

#include "platform/x11/Messages.h"

#include <cstdint>

namespace oru::gui::vpm {

using namespace platform::x11;

constexpr std::uint32_t WM_UNICHAR = 0x0109;
constexpr std::uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr std::uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr std::uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr std::uint32_t WM_IME_REQUEST = 0x0288;
// The main-thread caller's wake-up.
constexpr std::uint32_t EXECUTEMESSAGE = 0x0465;

constexpr std::uint32_t SIZE_MINIMIZED = 1;
constexpr std::uintptr_t UNICODE_NOCHAR = 0xFFFF;

// Virtual keys the modifier mask is read from.
constexpr std::int32_t VK_LBUTTON = 0x01;
constexpr std::int32_t VK_RBUTTON = 0x02;
constexpr std::int32_t VK_MBUTTON = 0x04;
constexpr std::int32_t VK_SHIFT = 0x10;
constexpr std::int32_t VK_CONTROL = 0x11;
constexpr std::int32_t VK_MENU = 0x12;
constexpr std::int32_t VK_LWIN = 0x5B;
constexpr std::int32_t VK_RWIN = 0x5C;
constexpr std::int32_t VK_ADD = 0x6B;
constexpr std::int32_t VK_SUBTRACT = 0x6D;
constexpr std::int32_t VK_OEM_PLUS = 0xBB;
constexpr std::int32_t VK_OEM_MINUS = 0xBD;

} // namespace oru::gui::vpm
