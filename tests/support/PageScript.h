#pragma once
// Reads the live document of a browser from the test's side.
#include "ScriptedDialogs.h"  // WaitUntil
#include "uBrowser.h"

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// The script's result, waited for `ms` at most.
inline QVariant Eval(TWebBrowser& browser, const QString& script, int ms)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    browser.View()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                          [result](const QVariant& v) { *result = {true, v}; });
    EXPECT_TRUE(WaitUntil([&] { return result->first; }, ms)) << script.toStdString();
    return result->second;
}
