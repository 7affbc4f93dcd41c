#pragma once
#include <string>

// Makes the test skin (embedded in the test program) the toolkit's resource archive, once.
// Returns false when it cannot be found or opened.
bool UseTestSkin();
// The test skin's bytes (empty when missing).
const std::string& TestSkinBytes();
