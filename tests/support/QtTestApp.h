// A widget application for the whole test program, on the offscreen platform unless the
// environment names another, made before the first test and ended after the last.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

class QtTestApp : public ::testing::Environment {
public:
    explicit QtTestApp(const char *Name) : name(Name) {}
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv[0] = const_cast<char *>(name);
        app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    const char *name;
    int argc = 1;
    char *argv[2] = {nullptr, nullptr};
    QApplication *app = nullptr;
};

// In one test file: ORVANE_QT_TEST_APP("test_main");
#define ORVANE_QT_TEST_APP(NAME) \
    static const auto *const orvaneQtTestApp = ::testing::AddGlobalTestEnvironment(new QtTestApp(NAME))
