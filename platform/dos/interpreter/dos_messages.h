#pragma once

#include <cstdint>
#include <string_view>

// DOS's own words for what went wrong, as the interpreter shows them.
namespace platform::interpreter {

inline constexpr std::string_view kBadCommandMessage = "Bad command or file name";
inline constexpr std::string_view kFileNotFoundMessage = "File not found";
inline constexpr std::string_view kPathNotFoundMessage = "Path not found";
inline constexpr std::string_view kAccessDeniedMessage = "Access denied";
inline constexpr std::string_view kInvalidDriveMessage = "Invalid drive specification";
inline constexpr std::string_view kParameterMissingMessage = "Required parameter missing";
inline constexpr std::string_view kSyntaxErrorMessage = "Syntax error";

// The message for a failed host call's errno.
std::string_view MessageForErrno(int error);
// The message for a run-time error of the path layer.
std::string_view MessageForError(int16_t code);

}  // namespace platform::interpreter
