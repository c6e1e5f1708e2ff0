/* Data packets on the demo school: the school's bar makes a full export of
   all data or an update packet of the school; the district body sends
   updates to its schools and the regional body to its district bodies. A
   second school under the district body gives the district's list two rows;
   one warning of the export check (no graduating classes) shows the check's
   log before the export dialog. A type shows the bar of its first rule in
   SEQ order; the buttons go to the end of that bar, which is made here
   (on the top-level rule for the school and the regional body, on the rule
   112 to 111 for the district body) when no other area gave it one. */

EXECUTE PROCEDURE DEMO_BUTTON(2, 3300, 'Выгрузка данных', 1, NULL, 'EXPORT');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3300, 'Отправить обновление', 2, NULL, 'UPDATE_SEND');
EXECUTE PROCEDURE DEMO_BUTTON(111, 3301, 'Обновления для школ', 1, NULL, 'UPDATE_SEND_DISTRICT');
EXECUTE PROCEDURE DEMO_BUTTON(112, 3302, 'Обновления для районов', 2, NULL, 'UPDATE_SEND_OU');

INSERT INTO FX_EXPORT_CHECK (SEQ, ERR, OPR) VALUES (1, 0, 11);
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE S BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_ADD(4294967318, 2, 2, 'МБОУ СОШ № 7') RETURNING_VALUES :S;
  EXECUTE PROCEDURE FX_SET_VALUE(5, :S, 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 7»', 10);
END^
SET TERM ; ^
COMMIT;
