#pragma once
// The device event handed to the main window.
#include <QMetaType>

enum tagDeviceState {
    CONNECT = 0,      // a device arrived
    DIS_CONNECT = 1,  // a device left
    BACKUP_OVER = 2,  // the device backup has completed (raised by the main window)
};

Q_DECLARE_METATYPE(tagDeviceState)
