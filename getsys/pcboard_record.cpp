/*
 * Reads and writes fixed-width fields inside a PCBoard record image, a string of raw bytes
 * addressed by RecordField. The getters accept a short image: text comes back cut or empty, and
 * number bytes past the end count as 0. The setters need the image at full length, which
 * RequireRecordImage enforces by throwing on another size, and they leave that length unchanged.
 */
#include "getsys/pcboard_record.h"

#include "getsys/drop_file_helpers.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

uint8_t ByteAt(std::string_view image, size_t offset) {
  return offset < image.size() ? static_cast<uint8_t>(image[offset]) : 0;
}

uint32_t UnsignedAt(std::string_view image, RecordField field) {
  uint32_t value = 0;
  // Goes from the last byte down, as the lowest byte is stored first: 2C 01 gives 0x012C, 300.
  for (size_t i = field.width; i-- > 0;) value = (value << 8) | ByteAt(image, field.offset + i);
  return value;
}

void PutUnsigned(std::string& image, RecordField field, uint32_t value) {
  for (size_t i = 0; i < field.width; ++i) {
    image[field.offset + i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

std::string FieldText(std::string_view image, RecordField field) {
  if (field.offset >= image.size()) return "";
  return std::string(image.substr(field.offset, field.width));
}

std::string FieldTrimmed(std::string_view image, RecordField field) {
  return TrimBlanks(FieldText(image, field));
}

std::string FieldNulsBlanked(std::string_view image, RecordField field) {
  std::string text = FieldText(image, field);
  for (char& c : text) {
    // NULs become blanks so that the trim takes them off the ends too.
    if (c == '\0') c = ' ';
  }
  return TrimBlanks(text);
}

int16_t FieldInt16(std::string_view image, RecordField field) {
  // The top bit is the sign: FF FF gives -1. The width is fixed at 2, whatever the field says.
  return static_cast<int16_t>(UnsignedAt(image, {field.offset, 2}));
}

int32_t FieldInt32(std::string_view image, RecordField field) {
  return static_cast<int32_t>(UnsignedAt(image, {field.offset, 4}));
}

int16_t FieldByte(std::string_view image, RecordField field) {
  return ByteAt(image, field.offset);
}

int16_t FieldFlag2(std::string_view image, RecordField field) {
  return FieldText(image, field) == "-1" ? -1 : 0;
}

void RequireRecordImage(std::string_view image, int recordLength, int16_t location) {
  if (image.size() != static_cast<size_t>(recordLength)) {
    throw platform::RunTimeError{platform::kIllegalFunctionCall, location};
  }
}

void SetFieldText(std::string& image, RecordField field, std::string_view text) {
  std::string padded(text.substr(0, field.width));
  // Longer text is cut and shorter text padded with blanks, so the fields behind do not move.
  padded.resize(field.width, ' ');
  image.replace(field.offset, field.width, padded);
}

void SetFieldInt16(std::string& image, RecordField field, int32_t value) {
  PutUnsigned(image, {field.offset, 2}, static_cast<uint32_t>(value));
}

void SetFieldInt32(std::string& image, RecordField field, int32_t value) {
  PutUnsigned(image, {field.offset, 4}, static_cast<uint32_t>(value));
}

void SetFieldByte(std::string& image, RecordField field, int32_t value, int16_t location) {
  // Tested before the write, so a refused value leaves the image as it was.
  if (value < 0 || value > 255)
    throw platform::RunTimeError{platform::kIllegalFunctionCall, location};
  PutUnsigned(image, {field.offset, 1}, static_cast<uint32_t>(value));
}

void SetFieldFlag2(std::string& image, RecordField field, int16_t value) {
  std::string spaced = std::to_string(value);
  // The blank stands where the minus would: 0 is stored as " 0" and -1 as "-1".
  if (value >= 0) spaced.insert(0, 1, ' ');
  SetFieldText(image, field, spaced);
}

}  // namespace getsys
