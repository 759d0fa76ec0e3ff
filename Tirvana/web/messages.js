// What the operator reads when something goes wrong, from the error it went wrong with.

import { ErrorCode } from './errorcodes.js';
import { ConnectionLost, NoAnswer, RpcError } from './rpc.js';

export const LOST = 'Sunucuyla bağlantı kesildi.';

// The server's texts that are not Turkish.
const ENGLISH_TEXTS = {
  'Record changed by another user': 'Kayıt bu arada başka bir yerde değiştirildi',
};

export function noAnswerText(error) {
  return `Sunucu ${error.seconds} saniye içinde yanıt vermedi.`;
}

export function errorText(error) {
  if (error instanceof ConnectionLost)
    return LOST;
  if (error instanceof NoAnswer)
    return noAnswerText(error);
  const text = error?.message ?? String(error);
  return ENGLISH_TEXTS[text] ?? text;
}

// A write that got no answer may still have been carried out: the operator is told to look
// before doing it again, never left to think it failed.
export function unansweredWriteText(error) {
  return `${noAnswerText(error)} İşlemin kaydedilip kaydedilmediği bilinmiyor: koltukları `
    + 'yeniden okuyup bakın.';
}

export function loginErrorText(error) {
  if (error instanceof RpcError && error.code === ErrorCode.NotAuthenticated)
    return 'Şube adı ya da şifre yanlış.';
  if (error instanceof RpcError && error.code === ErrorCode.LoginsLocked) {
    const seconds = error.data?.retryAfter ?? /(\d+)\s*s\b/.exec(error.message)?.[1];
    return seconds
      ? `Çok fazla hatalı giriş yapıldı. ${seconds} saniye sonra yeniden deneyin.`
      : 'Çok fazla hatalı giriş yapıldı. Bir süre sonra yeniden deneyin.';
  }
  return errorText(error);
}
