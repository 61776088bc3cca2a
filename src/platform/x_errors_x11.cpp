// The X errors' one handler: each goes to the part of the game that made the
// request, or is told once.
#include "platform/x_errors_x11.h"

#include <set>
#include <tuple>

#include "platform/complaints.h"

namespace platform {

namespace {

struct Owned {
  Display* connection = nullptr;
  XErrorOwner take = nullptr;
  void* owner = nullptr;
};
Owned owned;  // the frame's memory's connection, the only one the game opens
bool (*watching)(Display*, XErrorEvent*) = nullptr;
bool taken = false;
Display* expecting = nullptr;
int expected = 0;

int OnXError(Display* display, XErrorEvent* error) {
  if (display == expecting) {
    ++expected;
    return 0;
  }
  if (owned.connection != nullptr && owned.connection == display) {
    owned.take(owned.owner, *error);
    return 0;
  }
  if (watching != nullptr && watching(display, error)) {
    return 0;
  }
  // An error on a request of the display library's own: X errors do not
  // break the connection, and the game plays on.
  static std::set<std::tuple<int, int, int>> told;
  if (told.emplace(error->error_code, error->request_code, error->minor_code).second) {
    Complain("the X server refused a request of the display library (" + DescribeXError(*error) +
             "); playing on");
  }
  return 0;
}

}  // namespace

void TakeXErrors() {
  if (!taken) {
    XSetErrorHandler(OnXError);
    taken = true;
  }
}

void OwnXErrors(Display* connection, XErrorOwner take, void* owner) {
  TakeXErrors();
  owned = {connection, take, owner};
}

void DisownXErrors(Display* connection) {
  if (owned.connection == connection) {
    owned = {};
  }
}

void WatchXErrors(bool (*watch)(Display*, XErrorEvent*)) {
  TakeXErrors();
  watching = watch;
}

bool ExpectingXErrors(Display* display, void (*requests)(void*), void* context) {
  TakeXErrors();
  XSync(display, False);
  expecting = display;
  expected = 0;
  requests(context);
  XSync(display, False);
  expecting = nullptr;
  return expected == 0;
}

std::string DescribeXError(const XErrorEvent& error) {
  char text[160] = "";
  XGetErrorText(error.display, error.error_code, text, sizeof text);
  std::string said = text[0] != 0 ? text : "error " + std::to_string(error.error_code);
  said += " to request " + std::to_string(error.request_code);
  if (error.request_code >= 128) {  // an extension's: its minor number names the request
    said += "." + std::to_string(error.minor_code);
  }
  return said;
}

}  // namespace platform
