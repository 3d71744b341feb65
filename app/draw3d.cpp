#include "app/draw3d.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

TDraw3D::TDraw3D(QColor arriba, QColor medio, QColor abajo, QWidget* parent)
    : QWidget(parent), arriba_(arriba), medio_(medio), abajo_(abajo) {
  // The gradient covers every pixel, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void TDraw3D::Pintar() {
  const qreal ratio = devicePixelRatioF();
  buffer_ = QPixmap(size() * ratio);
  buffer_.setDevicePixelRatio(ratio);
  QPainter painter(&buffer_);
  QLinearGradient gradiente(0, 0, 0, height());
  gradiente.setColorAt(0.0, arriba_);
  gradiente.setColorAt(0.5, medio_);
  gradiente.setColorAt(1.0, abajo_);
  painter.fillRect(rect(), gradiente);
}

void TDraw3D::paintEvent(QPaintEvent* event) {
  // The gradient is drawn once per size into the buffer; repaints (a dialog moved over the
  // window, a label redrawn) only copy the part that needs it.
  if (buffer_.isNull() || buffer_.deviceIndependentSize().toSize() != size() ||
      buffer_.devicePixelRatio() != devicePixelRatioF()) {
    Pintar();
  }
  QPainter painter(this);
  const QRect zona = event->rect();
  const qreal ratio = buffer_.devicePixelRatio();
  painter.drawPixmap(
      zona, buffer_,
      QRectF(zona.x() * ratio, zona.y() * ratio, zona.width() * ratio, zona.height() * ratio));
}

void TDraw3D::resizeEvent(QResizeEvent* event) {
  buffer_ = QPixmap();
  QWidget::resizeEvent(event);
}
