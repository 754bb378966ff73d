// The engine module and the sample travel inside the page as base64.

function decode_base64(text) {
    const binary = atob(text);
    return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}
