#include "app/CommandsMachining.h"

#include "app/TfrmMain.h"
#include "lathe/ui/Lathetoolsetup.h"
#include "lathe/ui/TfrmMillingStrategy.h"

namespace {

// The dialog of type D, a child of the main window made on first use.
template <class D>
D* DialogOf(TfrmMain& window, const char* name)
{
    if (D* d = window.findChild<D*>(name, Qt::FindDirectChildrenOnly))
        return d;
    D* d = new D(&window);
    d->setObjectName(name);
    return d;
}

template <class D>
void RunMachiningDialog(TfrmMain& window, const char* name)
{
    D* dialog = DialogOf<D>(window, name);
    if (dialog->exec() == QDialog::Accepted)
        window.MarkProjectChanged();
    window.UpdateMenuState(0);
    window.RequestRedraw();
}

} // namespace

void InstallMachiningCommands(TfrmMain& window)
{
    TfrmMain* w = &window;
    // bTool and bMS run these commands through the main window's button table.
    window.SetCommandHandler(MainCommand::MachTool, [w] { RunMachiningDialog<TfrmTool>(*w, "frmTool"); });
    window.SetCommandHandler(MainCommand::MachStrategy,
                             [w] { RunMachiningDialog<TfrmMillingStrategy>(*w, "frmMillingStrategy"); });
}
