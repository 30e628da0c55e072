// What the runtime will do with each piece of an update executable, tried on the vendor's machine:
// a piece that would break the run (a language library without a text the runtime shows, a
// splash picture the runtime cannot draw, a readme it cannot show) is refused here with the reason,
// and never reaches a user.
//
// Each check works on the piece's bytes and says what is wrong without naming the file; the packer
// puts the file's name in front.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tools::packer {

// The runtime executable: an executable of this system that carries the runtime's own resources
// (the application title), and no payload yet. The reason when it is not.
std::optional<std::string> CheckRuntime(std::span<const std::uint8_t> file);

// A language library: an NE module with every string and dialog template that the runtime loads,
// each dialog made only of controls that the window system can make. The reason when it is not.
std::optional<std::string> CheckLanguageLibrary(std::span<const std::uint8_t> file);

// A splash picture: a BMP that the runtime loads and draws whole. The reason when it is not; a
// picture larger than a small screen adds a warning.
std::optional<std::string> CheckSplashPicture(std::span<const std::uint8_t> file, std::vector<std::string>& warnings);

// The screen size above which a splash picture draws a window larger than the screen.
inline constexpr int kSmallScreenWidth = 800;
inline constexpr int kSmallScreenHeight = 600;

// A readme as the runtime shows it: 8-bit Windows-1252 text of at most 65,534 bytes. UTF-8 (with
// or without a byte-order mark) is converted; text that is not UTF-8 is taken as Windows-1252
// already. Fails, naming the line, for a character that Windows-1252 cannot hold, for UTF-8 that
// breaks off, and for bytes that are not text (NUL and other control characters but tab, line
// and page breaks).
std::variant<std::vector<std::uint8_t>, std::string> ReadmeForRuntime(std::span<const std::uint8_t> file);

}  // namespace tools::packer
