/*
 * Initialises the shared analytics client, on an iPhone player only once the consent request is
 * answered and on other platforms straight from Start. The answer runs from the client's callback
 * through OnConsent to one handler per status. All of these handlers make the same Initialize
 * call, so the status picks the route but not the outcome.
 */
#include "game/session/GameAnaly.h"

#include "engine/platform/Application.h"

void GameAnaly::Start() {
    engine::AnalyticsClient& client = engine::AnalyticsClient::Shared();
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
        // The answer may come after this behaviour is gone; it only needs the client then.
        engine::Ref<GameAnaly> self(this);
        client.RequestTrackingAuthorization([self](engine::TrackingAuthorizationStatus status) {
            if (GameAnaly* listener = self.Get()) {
                listener->OnConsent(status);
            } else {
                engine::AnalyticsClient::Shared().Initialize();
            }
        });
        // Without this return the client would be initialised before the answer arrives.
        return;
    }
    client.Initialize();
}

void GameAnaly::OnConsent(engine::TrackingAuthorizationStatus status) {
    switch (status) {
        case engine::TrackingAuthorizationStatus::NotDetermined:
            OnConsentNotDetermined();
            return;
        case engine::TrackingAuthorizationStatus::Restricted:
            OnConsentRestricted();
            return;
        case engine::TrackingAuthorizationStatus::Denied:
            OnConsentDenied();
            return;
        case engine::TrackingAuthorizationStatus::Authorized:
            OnConsentAuthorized();
            return;
    }
    // The cases all return, so only a status value outside the four gets here; the client is
    // initialised even then.
    engine::AnalyticsClient::Shared().Initialize();
}

void GameAnaly::OnConsentNotDetermined() {
    engine::AnalyticsClient::Shared().Initialize();
}

void GameAnaly::OnConsentRestricted() {
    engine::AnalyticsClient::Shared().Initialize();
}

void GameAnaly::OnConsentDenied() {
    engine::AnalyticsClient::Shared().Initialize();
}

void GameAnaly::OnConsentAuthorized() {
    engine::AnalyticsClient::Shared().Initialize();
}
