#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace platform {
class Environment;
}

namespace getsys {

// LINTEL_DROPFILE_CHARSET: "utf-8" (or "utf8", any case) says the BBS writes its text drop
// files in UTF-8; unset or anything else (the default "cp437") reads them as PC text.
bool DropFileInUtf8Setting(const platform::Environment& environment);

// Line n (1-based) of a text drop file as the session holds it: unchanged for a CP437 file;
// from a UTF-8 file decoded into CP437 ('?' for what has no CP437 form or is not UTF-8), the
// bytes kept in `text` for the write-back.
std::string DecodeDropFileLine(DropFileText& text, int n, std::string bytes);

// Line n of the write-back in the file's character set: for a UTF-8 file each character the
// door left as read (same place, same line length) with its bytes as read, the rest in UTF-8.
std::string EncodeDropFileLine(const DropFileText& text, int n, std::string_view cp437);

}  // namespace getsys
