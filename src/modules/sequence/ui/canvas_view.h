#pragma once

#include <QWidget>

namespace kvq {

class AppController;

// The interactive canvas of the sequence module.
class CanvasView : public QWidget {
public:
    explicit CanvasView(AppController& controller, QWidget* parent = nullptr);

private:
    AppController& _controller;
};

} // namespace kvq
