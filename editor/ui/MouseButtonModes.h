#pragma once

#include <array>

// What a press on the empty part of the note area does; stored in the
// settings as "select", "create" and "delete".
namespace MouseAction
{
enum : int
{
    select = 1,     // rubber-band selection
    create = 2,     // create notes
    remove = 3      // delete notes
};
}

// Nine MouseAction codes: three fixed ones (1, 2, 3, never stored), then the
// default mode's left button, double click and right button, then the same
// three of the note-creation mode.
using MouseButtonModes = std::array<int, 9>;
