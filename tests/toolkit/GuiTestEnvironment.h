#pragma once
#include "TestSkin.h"
#include <objbase.h>
#include <gtest/gtest.h>

// Every GUI test runs with COM initialised (as the installer's thread is) and the test skin set.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(UseTestSkin());
    }
    void TearDown() override { ::CoUninitialize(); }
};
