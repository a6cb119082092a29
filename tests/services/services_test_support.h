/*
 * Points the user store at a file in a temporary folder for as long as the object lives.
 */
#pragma once

#include "widget_test_support.h"

#include "user_store.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

// Each test gets a user store of its own.
struct TemporaryUserStore {
    // Outlives the destructor body, so the store lets go of the file before the folder is deleted.
    QTemporaryDir dir;
    TemporaryUserStore() { UserStore::SetFilePath(dir.path() + QStringLiteral("/user_registry.ini")); }
    ~TemporaryUserStore() { UserStore::SetFilePath(QString()); }
    QString File() const { return dir.path() + QStringLiteral("/user_registry.ini"); }
};

