'use strict';

// Secrets never reach the request list or stderr: every "password" member, and the authorisation
// header, is shown as this mask.
const MASK = '********';

function maskValue(value) {
    if (Array.isArray(value)) return value.map(maskValue);
    if (value && typeof value === 'object') {
        const out = {};
        for (const [key, inner] of Object.entries(value)) {
            out[key] = /^(password|authorization)$/i.test(key) && inner !== null ? MASK : maskValue(inner);
        }
        return out;
    }
    return value;
}

// Masks "password" and "authorization" members in a raw JSON text without parsing it, so that even a
// body that does not parse is safe to record.
function maskText(text) {
    return String(text).replace(/("(?:password|authorization)"\s*:\s*)"(?:[^"\\]|\\.)*"/gi, `$1"${MASK}"`);
}

module.exports = { MASK, maskValue, maskText };
