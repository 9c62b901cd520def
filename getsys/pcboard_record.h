#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/pcboard_layout.h"

namespace getsys {

// Field access in a kept PCBoard record image. Numbers are little-endian as the PC stored
// them; texts are fixed-width byte fields.

// The field's bytes as they stand.
std::string FieldText(std::string_view image, RecordField field);
// The field trimmed of blanks at both ends.
std::string FieldTrimmed(std::string_view image, RecordField field);
// Every NUL of the field made a blank, then trimmed (USERS.SYS pads some texts with NULs).
std::string FieldNulsBlanked(std::string_view image, RecordField field);
int16_t FieldInt16(std::string_view image, RecordField field);
int32_t FieldInt32(std::string_view image, RecordField field);
// One unsigned byte, 0 to 255.
int16_t FieldByte(std::string_view image, RecordField field);
// Two characters: "-1" is yes (-1), anything else no (0).
int16_t FieldFlag2(std::string_view image, RecordField field);

// A build starts from the image its reader kept; without one of `recordLength` bytes it would
// blank the caller's record, so it stops with error 5 at `location` instead.
void RequireRecordImage(std::string_view image, int recordLength, int16_t location);

// The setters change only the field's own bytes; the image must hold the whole field.

// `text` padded with blanks to the field's width, or cut to it.
void SetFieldText(std::string& image, RecordField field, std::string_view text);
// The low 16 (or 32) bits of `value`.
void SetFieldInt16(std::string& image, RecordField field, int32_t value);
void SetFieldInt32(std::string& image, RecordField field, int32_t value);
// One byte; a value outside 0 to 255 does not fit and is error 5 at `location`.
void SetFieldByte(std::string& image, RecordField field, int32_t value, int16_t location);
// The value as a spaced number in the field's two bytes: "-1" for -1, " 0" for 0.
void SetFieldFlag2(std::string& image, RecordField field, int16_t value);

}  // namespace getsys
