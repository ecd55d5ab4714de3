#pragma once
// The progress window of long loads and saves: a QProgressDialog that appears once the work has
// taken half a second (or is sure to take longer), modal to the main window, so that the
// window keeps painting while nothing else can be started.

#include "model/services.h"

#include <memory>

class QProgressDialog;
class QWidget;

namespace pm {

class Translator;

class QtProgressService : public ProgressService {
public:
    QtProgressService(QWidget* parent, Translator& translator);
    ~QtProgressService() override;
    void begin(std::u16string_view label, bool cancellable) override;
    bool step(double done) override;
    void end() override;

private:
    QWidget* parent_;
    Translator& translator_;
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace pm
