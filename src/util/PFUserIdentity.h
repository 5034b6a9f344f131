#pragma once

// Who the user is, for the forms that prefill it (feedback, subscription):
// the full name of their account and their e-mail address, as the system
// and the desktop session know them.

#include <QString>

// The first comma-separated field of the account's passwd entry (GECOS),
// trimmed; empty when there is none.
QString PFUserFullName();
// $EMAIL, trimmed; empty when it is not set.
QString PFUserEmailAddress();
