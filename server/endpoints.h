// The service's route table: every endpoint of markcalc-server, with its
// methods, the body it takes (how long, of which types), whether it is long
// by nature, and its handler. The handlers adapt server/api.h's answers to
// replies; nothing here knows HTTP's wire format or a socket.
//
// Bodies of JSON are taken under the types curl and scripts send (curl's
// -d sends a form's type); an endpoint that changes state (an offer takes a
// number) takes only application/json, which a page of another site cannot
// send without asking the service first.
#pragma once

#include "server/routes.h"
#include "server/service.h"

namespace markcalc::server {

RouteTable ServiceRoutes(const ServiceOptions& options);

}  // namespace markcalc::server
