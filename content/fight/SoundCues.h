#pragma once
// The fight's sounds: hangs the sound behaviours on the fight's templates and makes the music's
// scene object. Call it from the fight's scene builder, after the templates load.
namespace voltwing::content {

void AttachFightSounds();

}  // namespace voltwing::content
