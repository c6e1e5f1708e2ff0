#pragma once

// The filtered list as a user reaches it from "Поиск по объекту": the filter
// editor confirmed as it stands, then the list once it shows its result.

#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"

#include <QApplication>
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace hosttest {

// Answers the modal windows as they come: OK in the filter editor (after
// `onEditor`), and `onList` in the list once it shows its result.
struct ModalAnswers
{
    std::function<void(velmor::TFilterForm&)> onEditor;
    std::function<void(velmor::TObjectFilterForm&)> onList;
    bool listShown = false;
    QTimer timer;

    ModalAnswers()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* editor = dynamic_cast<velmor::TFilterForm*>(modal); editor && editor->isVisible()) {
                if (onEditor)
                    std::exchange(onEditor, {})(*editor);
                editor->btnOk->click();
            } else if (auto* list = dynamic_cast<velmor::TObjectFilterForm*>(modal);
                       list && list->isVisible() && list->isEnabled() && !listShown) {
                listShown = true;
                onList(*list);
            }
        });
        timer.start();
    }
};

} // namespace hosttest
