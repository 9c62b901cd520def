/*
 * Lets a test list the expected session record fields in one table: LINTEL_FIELD pairs a field's
 * name with a lambda that reads it as text, and ExpectFields compares the results.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "getsys/session_record.h"

namespace testsupport {

inline std::string AsText(const std::string& text) {
  return text;
}
// Narrower integer fields widen to int32_t, so they need no overload of their own.
inline std::string AsText(int32_t value) {
  return std::to_string(value);
}

// One expected field of the session record, compared as text so a table can mix types.
struct FieldCheck {
  const char* name;
  std::function<std::string(const getsys::SessionRecord&)> get;
  std::string expected;
};

#define LINTEL_FIELD(field, value)                                                               \
  ::testsupport::FieldCheck {                                                                    \
#field, [](const getsys::SessionRecord& r) { return ::testsupport::AsText(r.field); }, value \
  }

inline void ExpectFields(const getsys::SessionRecord& record,
                         const std::vector<FieldCheck>& checks) {
  for (const FieldCheck& check : checks) {
    // A mismatch does not stop the loop, so one run names every wrong field.
    EXPECT_EQ(check.get(record), check.expected) << "field " << check.name;
  }
}

}  // namespace testsupport
