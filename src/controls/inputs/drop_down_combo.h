#pragma once
// An editable combo box that fills its list just before it drops down (catalog lists read only
// when the user opens them).
#include <QComboBox>
#include <functional>

namespace qv {

class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

} // namespace qv
