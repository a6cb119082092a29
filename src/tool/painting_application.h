#pragma once

#include <QApplication>

#include <memory>

// The application object the commands that paint documents need for fonts
// and painting; it shows no window (on Linux the offscreen platform unless
// one is set, on Windows the system's own).
std::unique_ptr<QApplication> PaintingApplication();
