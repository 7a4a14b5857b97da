// The action of a run: the item index of the window's radio group " Sicherung ", stored under "Action" in the
// settings file as the same integer.
#pragma once

enum class Action {
    None = -1,      // no item selected
    CopyOnly = 0,   // "nur Kopie"
    ZipOnly = 1,    // "nur ZIP"
    CopyAndZip = 2, // "Kopie + ZIP"
};

// The action for an item index or a stored integer; anything outside 0..2 selects none.
constexpr Action toAction(int index)
{
    return index >= 0 && index <= 2 ? static_cast<Action>(index) : Action::None;
}

// The copy modes: each source gets the copy step.
constexpr bool copies(Action action)
{
    return action == Action::CopyOnly || action == Action::CopyAndZip;
}

// The ZIP modes: each source gets the archive step, and the window enables the archive options.
constexpr bool zips(Action action)
{
    return action == Action::ZipOnly || action == Action::CopyAndZip;
}
