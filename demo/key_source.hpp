#ifndef DEMO_KEY_SOURCE_HPP
#define DEMO_KEY_SOURCE_HPP

// The one part of the key read that each platform writes for itself: the wait for the next key
// press, from a POSIX terminal (posix/key_source.cpp) or the Windows console
// (windows/key_source.cpp). From the Key on, both share everything (read_key.cpp).

#include <optional>

#include "demo/key_press.hpp"
#include "demo/keys/key.hpp"
#include "demo/keys/pc_keys.hpp"

namespace demo {

struct SourcedPress {
  Key key;
  PcCode code;  // pc_code(key), worked out once
  KeySent sent;
};

// Waits for the next key press that `taken` takes. With `held`, in raw mode, it is read in that
// mode, which stays on; otherwise the terminal is switched to raw mode for this press alone, and
// its mode is restored before this returns. Nothing when the terminal cannot be used.
[[nodiscard]] std::optional<SourcedPress> next_press(Taken taken, RawInput* held) noexcept;

}  // namespace demo

#endif  // DEMO_KEY_SOURCE_HPP
