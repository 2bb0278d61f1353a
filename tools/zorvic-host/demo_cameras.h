#pragma once
// The demo's cameras, view following and lights: on a copy of the lit demo house, a sync
// session follows the 3D camera, sends the project's cameras as scenes and its lights, and
// stops following when view sync is turned off.
#include "hostsim/host.h"
#include "hostsim/sandbox.h"

#include <ostream>

// Runs on a started add-on; ends with the session stopped. False when the house could not
// be opened.
bool RunCameraDemo(hostsim::Host& host, hostsim::Sandbox& sandbox, std::ostream& out);
