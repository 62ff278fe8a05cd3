#pragma once
// Starts the analytics client once, in the first scene. Gameplay sends its events straight to
// engine::AnalyticsClient::Shared(); until this behaviour initialises the client they wait in its
// queue, so an event raised before the first frame (the game manager's "GameOpen") is kept.
#include "engine/core/Behaviour.h"
#include "engine/platform/Analytics.h"

class GameAnaly : public engine::Behaviour {
public:
    // On iOS asks for tracking consent and initialises on the answer; elsewhere initialises now.
    void Start() override;

    // The consent answers, in the client's slot order; each one initialises the client.
    void OnConsentNotDetermined();
    void OnConsentRestricted();
    void OnConsentDenied();
    void OnConsentAuthorized();
    // Routes a consent answer to its operation above.
    void OnConsent(engine::TrackingAuthorizationStatus status);
};
