// What the runtime asks of a language library: every string and dialog template it loads, by id,
// with what each is for. The runtime loads them by these names, and the vendor's tool checks a
// library against the same tables before it packs one, so that no run meets a text or a dialog
// that is not there.
#pragma once

#include <array>
#include <cstdint>

namespace shell {

// Strings of the language library.
inline constexpr std::uint16_t kUpdatedText = 1;         // "The file '%s' was successfully updated."
inline constexpr std::uint16_t kNotUpdatedText = 2;      // "The update was unsuccessful."
inline constexpr std::uint16_t kSaveTitleText = 4;       // "Save Updated File As"
inline constexpr std::uint16_t kKeepQuestionText = 5;    // "Would you like to keep a copy of the original file?"
inline constexpr std::uint16_t kCouldNotUpdateText = 6;  // "The file '%s' could not be updated."
inline constexpr std::uint16_t kSelectTitleText = 7;     // "Select the file you want to update"
inline constexpr std::uint16_t kQuitQuestion = 8;        // "The update process is not complete. ..."
inline constexpr std::uint16_t kPatchingText = 9;        // "Patching File:  %s"
inline constexpr std::uint16_t kAllFilesFilter = 10;     // "All Files (*.*)|*.*||"
inline constexpr std::uint16_t kReadmeFilterString = 13;  // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"

// Dialog templates of the language library.
inline constexpr std::uint16_t kSplashDialogId = 105;
inline constexpr std::uint16_t kSearchDialogId = 109;
inline constexpr std::uint16_t kProgressDialogId = 10303;
inline constexpr std::uint16_t kReadmeDialogId = 12029;
inline constexpr std::uint16_t kSelectFileDialogId = 12036;

// String 3 of the executable's own resources (not the language library's): the application title.
inline constexpr std::uint16_t kAppTitleText = 3;

struct LanguageResource {
  std::uint16_t id;
  const char* use;
};

inline constexpr std::array<LanguageResource, 10> kLanguageStrings = {{
    {kUpdatedText, "the message after a successful update"},
    {kNotUpdatedText, "the message after a failed update"},
    {kSaveTitleText, "the title of the dialog that asks where the new file goes"},
    {kKeepQuestionText, "the question whether to keep a copy of the old file"},
    {kCouldNotUpdateText, "the message for a file that the update cannot handle"},
    {kSelectTitleText, "the title of the dialog that asks for the file to update"},
    {kQuitQuestion, "the question on cancelling the update"},
    {kPatchingText, "the progress window's line while the file is rebuilt"},
    {kAllFilesFilter, "the filter list of the update's file dialogs"},
    {kReadmeFilterString, "the filter list of the readme's Save As dialog"},
}};

inline constexpr std::array<LanguageResource, 5> kLanguageDialogs = {{
    {kSplashDialogId, "the splash screen"},
    {kSearchDialogId, "the search window"},
    {kProgressDialogId, "the progress window"},
    {kReadmeDialogId, "the readme viewer"},
    {kSelectFileDialogId, "the select-file dialog"},
}};

}  // namespace shell
