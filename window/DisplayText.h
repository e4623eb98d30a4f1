// Received bytes are shown, never interpreted: they are decoded for display only, and a
// row stays one line whatever the bytes hold.
#pragma once

#include <QString>
#include <string_view>

// UTF-8 where the bytes are valid UTF-8, otherwise Latin-1, so no byte is lost or becomes
// a replacement character.
QString DecodeBytes(std::string_view Bytes);

// As DecodeBytes, with control characters (line breaks included) shown as their visible
// control pictures (U+2400 block), so the text stays on one line.
QString DecodeForDisplay(std::string_view Bytes);
