// The gradient panel of the main window: a container that paints a three-colour vertical
// gradient behind its children.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// Paints its whole area with a vertical gradient from `arriba` (top edge) through `medio`
// (half height) to `abajo` (bottom edge). Children are drawn over it; takes no focus itself.
class TDraw3D : public QWidget {
  Q_OBJECT

 public:
  TDraw3D(QColor arriba, QColor medio, QColor abajo, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Pintar();

  QColor arriba_;
  QColor medio_;
  QColor abajo_;
  QPixmap buffer_;  // the gradient at the current size and pixel ratio
};
