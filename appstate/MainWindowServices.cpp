/*
 * Keeps one unowned pointer to the installed services; installing returns the previous one so a
 * caller can restore it.
 */
#include "appstate/MainWindowServices.h"

namespace {
IMainWindowServices* g_services = nullptr;
}

IMainWindowServices* MainServices() { return g_services; }

IMainWindowServices* InstallMainServices(IMainWindowServices* services)
{
    IMainWindowServices* old = g_services;
    g_services = services;
    return old;
}
