#pragma once

#include <QApplication>

#include <memory>

// The application object the commands that paint documents need for fonts
// and painting; it uses no display (the offscreen platform unless one is set).
std::unique_ptr<QApplication> PaintingApplication();
