// The program's version texts.
#pragma once

// "v0.3.1".
const char* verGetVer(void);

// "BrimVola for android %s" with the property "ro.build.version.release"
// ("2.3" when it is empty or unset); a static buffer, rewritten each call.
const char* verGetDescripter(void);
