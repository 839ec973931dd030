#pragma once

#include <QMainWindow>

namespace plova::app {

// The main window of the exporter.
class TfrmExport_BRAXOLD_PLOVA : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmExport_BRAXOLD_PLOVA(QWidget* parent = nullptr);
};

}  // namespace plova::app
