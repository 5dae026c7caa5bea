/*
 * Checks label text against hand-written strings for character and named keys, then walks the
 * KeyName values to find one without a name. Keys are built directly, so no decoder takes part.
 */
#include "demo/keys/key_label.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace demo {
namespace {

TEST(KeyLabelTest, NamesTheKeyAndItsModifiersAsAPersonReadsThem) {
  struct Case {
    Key key;
    std::string_view label;
  };
  // Modifiers given as shift, alt, ctrl still come out as Alt+Ctrl+Shift. The non-ASCII rows cover
  // two, three and four UTF-8 bytes, and the last row fills 28 of the buffer's 40 bytes.
  for (const Case& c : std::vector<Case>{
           {character_key(U'q'), "q"},
           {character_key(U'q', Modifier::shift), "Shift+q"},
           {character_key(U'1', Modifier::alt | Modifier::shift), "Alt+Shift+1"},
           {character_key(U'2', Modifier::ctrl), "Ctrl+2"},
           {character_key(U' '), "Space"},
           {character_key(U'\u00e9'), "U+00E9 \xc3\xa9"},
           {character_key(U'\u20ac'), "U+20AC \xe2\x82\xac"},
           {character_key(U'\U0001F600'), "U+1F600 \xf0\x9f\x98\x80"},
           {character_key(U'\u0085'), "U+0085"},  // a C1 control: the code point alone
           {named_key(KeyName::up, Modifier::ctrl), "Ctrl+Up"},
           {named_key(KeyName::del, Modifier::shift | Modifier::alt | Modifier::ctrl),
            "Alt+Ctrl+Shift+Delete"},
           {named_key(KeyName::page_down), "Page Down"},
           {named_key(KeyName::keypad_enter), "Keypad Enter"},
           {named_key(KeyName::center), "Keypad 5"},
           {named_key(KeyName::f12), "F12"},
           {character_key(U'\U0010FFFF', Modifier::shift | Modifier::alt | Modifier::ctrl),
            "Alt+Ctrl+Shift+U+10FFFF \xf4\x8f\xbf\xbf"},
       }) {
    EXPECT_EQ(KeyLabel(c.key).text(), c.label);
  }
}

TEST(KeyLabelTest, EveryNamedKeyHasAName) {
  // Starts at escape because the name for KeyName::character is empty. A table entry left out
  // would show up here as an empty string, which the size check beside the table can't see.
  for (auto name = static_cast<unsigned>(KeyName::escape);
       name <= static_cast<unsigned>(KeyName::keypad_enter); ++name) {
    EXPECT_FALSE(name_of(static_cast<KeyName>(name)).empty()) << "KeyName " << name;
  }
}

}  // namespace
}  // namespace demo
