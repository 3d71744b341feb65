// Message helpers of the table layer.
#pragma once

#include <string>

namespace puentia::tables {

// A field's type letter for messages: the letter when it is a printable ASCII character, else its
// byte value ("0xF3"), since a damaged header may hold any byte there.
std::string TypeText(char type);

}  // namespace puentia::tables
