#pragma once
#include <string>

namespace engine {
class GameObject;
}

// Texts of the dialogs from the string table.
namespace DialogText {
// The text of `key` ("@1004"); the key itself when the table has no such row.
std::string Get(const std::string& key);
// Fills every active label at or below `root` whose object name starts with
// "@" with the text of that key.
void Fit(engine::GameObject* root);
}  // namespace DialogText

namespace DialogText {
// Short number: from 1,000 thousands with "K", from 1,000,000 millions with
// "M", at most two decimals.
std::string KM(long long value);
}  // namespace DialogText
