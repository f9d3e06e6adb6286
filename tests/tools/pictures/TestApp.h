#pragma once
// One GUI application for the whole test run: fonts and the image readers
// need it.
#include <QGuiApplication>

struct TestApp {
    TestApp()
    {
        static int argc = 1;
        static char name[] = "test_pictures";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
};
