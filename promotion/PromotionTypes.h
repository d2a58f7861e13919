#pragma once
// Start-up of the promotion subsystem: the component types content may
// place, the native bridge's promotion hooks, and the deployment settings.
#include <nlohmann/json.hpp>

// Registers the components and installs the promotion start and the
// "more games allowed" answer of the native bridge classes. Idempotent.
void RegisterPromotionTypes();

// The deployment settings of the promotion and tracking clients, from the
// app description's "deployment" object (every key optional):
//   {"trackingAppKey": "...", "trackingHost": "https://...", "trackingDomesticHost": "https://...",
//    "attributionKey": "...", "promoteServer": "https://...", "reportServer": "https://..."}
// A value of the wrong type is refused with the reason; false then.
bool ApplyPromotionDeployment(const nlohmann::json& deployment, std::string* error = nullptr);
