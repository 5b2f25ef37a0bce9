/*
 * Defines the single host link object and fixes when it is built during static initialization.
 */
#include "k418hostlink.h"

#include "mystaticorder.h"

TK418HostLink gHostLink __attribute__((init_priority(kStaticHostLink)));

TK418HostLink::TK418HostLink() : hostWindow(nullptr), notHosted(true), lastTitle("") {}

TK418HostLink::~TK418HostLink() = default;
