#pragma once
// The properties dialog (tool button "Show Properties of scan"): the point and triangle counts of
// the current scan, its placed bounding box, its dimensions and the diameter of the cylinder that
// holds it, and the box or cylindrical rawstock of the tool record around it, in display units.
// The list is built again at every showing.

#include <QDialog>

#include <string>
#include <vector>

class CTriangleMesh;
class QListWidget;
class QPushButton;
struct PARM;

class TfrmProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProperties(QWidget* parent = nullptr);

    // Fills the list from the current scan and the job's tool record (run by the show event).
    void FormShow();

    // The lines of the list for a scan and a tool record, in display units.
    static std::vector<std::string> PropertyLines(const CTriangleMesh& scan, const PARM& tool);

    QListWidget* lbProperties = nullptr;
    QPushButton* butClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
